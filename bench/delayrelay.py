#!/usr/bin/env python3
"""A TCP relay on loopback that holds every packet a while each way, to
measure the program as a branch office's link would serve it.

    delayrelay.py TARGET_HOST TARGET_PORT [DELAY_MS]   (default 5 ms each way)

Listens on a free port of 127.0.0.1, prints "port N" on one line once it
listens, and forwards every connection to the target. Each chunk read is
written on after DELAY_MS, in order, without waiting for the chunks before
it: the link has latency but no limit on throughput. Ends on SIGTERM or
SIGINT, or when its standard input, a pipe, closes.
"""
import asyncio
import os
import signal
import socket
import stat
import sys
import time


async def pump(reader, writer, delay):
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            queue.put_nowait((time.monotonic() + delay, data))
    except (ConnectionError, OSError):
        pass
    queue.put_nowait((0, None))
    try:
        await sender
    except (ConnectionError, OSError):
        pass


async def serve(host, port, delay):
    async def relay(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection(host, port)
        except OSError:
            client_writer.close()
            return
        for sock in (client_writer, server_writer):
            s = sock.get_extra_info("socket")
            if s is not None:
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        await asyncio.gather(pump(client_reader, server_writer, delay),
                             pump(server_reader, client_writer, delay))

    server = await asyncio.start_server(relay, "127.0.0.1", 0)
    print("port", server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: stop.done() or stop.set_result(None))
    # A benchmark that started the relay holds a pipe to its standard input
    # open: the relay ends with it, also when the benchmark dies.
    if stat.S_ISFIFO(os.fstat(0).st_mode):
        def stdin_ready():
            if not os.read(0, 4096) and not stop.done():
                stop.set_result(None)
        loop.add_reader(0, stdin_ready)
    async with server:
        await stop


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    delay = (float(sys.argv[3]) if len(sys.argv) > 3 else 5.0) / 1000.0
    asyncio.run(serve(sys.argv[1], int(sys.argv[2]), delay))
    return 0


if __name__ == "__main__":
    sys.exit(main())
