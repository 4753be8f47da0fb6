#pragma once

class TWinCard;

// The "Печать" button of a card whose object has print forms, at the left
// of its bottom bar: a menu of the forms, each previewing the stored
// record (a new record is printed once it is stored).
void AddCardPrintBtn(TWinCard& AWinCard);
