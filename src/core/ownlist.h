#pragma once

#include <algorithm>
#include <vector>

// An ordered list of model objects that frees them or not, as chosen at
// creation.
template <class T>
class TOwnList {
 public:
  explicit TOwnList(bool AOwns) : FOwns(AOwns) {}
  ~TOwnList() { Clear(); }
  TOwnList(const TOwnList&) = delete;
  TOwnList& operator=(const TOwnList&) = delete;

  bool Owns() const { return FOwns; }
  int Count() const { return int(FItems.size()); }
  T* Items(int AIndex) const { return FItems.at(size_t(AIndex)); }
  T* operator[](int AIndex) const { return Items(AIndex); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  int IndexOf(const T* AItem) const {
    auto it = std::find(FItems.begin(), FItems.end(), AItem);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
  }

  void Add(T* AItem) { FItems.push_back(AItem); }
  // Removes without freeing.
  void Extract(const T* AItem) { std::erase(FItems, AItem); }
  // Removes the item at AIndex, freeing it when the list owns.
  void Delete(int AIndex) {
    T* item = FItems.at(size_t(AIndex));
    FItems.erase(FItems.begin() + AIndex);
    if (FOwns) delete item;
  }
  void Clear() {
    std::vector<T*> items;
    items.swap(FItems);
    if (FOwns)
      for (T* item : items) delete item;
  }

 protected:
  std::vector<T*> FItems;

 private:
  bool FOwns;
};
