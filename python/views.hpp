#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane::python {

// A new list of live views of the stored records; each view keeps `owner`
// alive, and a record that already has a live view is given as that view.
template <class T>
pybind11::list list_of_views(std::vector<T>& items, pybind11::handle owner) {
    pybind11::list views(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        views[i] = pybind11::cast(&items[i], pybind11::return_value_policy::reference_internal, owner);
    }
    return views;
}

// Lists of lists of live views, as list_of_views makes them.
template <class T>
pybind11::list nested_lists_of_views(std::vector<std::vector<T>>& rows, pybind11::handle owner) {
    pybind11::list lists(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) lists[i] = list_of_views(rows[i], owner);
    return lists;
}

// Makes every live view of a record among `items` keep `keeper` alive.
template <class T>
void keep_alive_for_views(std::vector<T>& items, pybind11::handle keeper) {
    const pybind11::detail::type_info* type = pybind11::detail::get_type_info(typeid(T));
    for (T& item : items) {
        const pybind11::handle view = pybind11::detail::get_object_handle(&item, type);
        if (view) pybind11::detail::keep_alive_impl(view, keeper);
    }
}

template <class T>
void keep_alive_for_views(std::vector<std::vector<T>>& rows, pybind11::handle keeper) {
    for (std::vector<T>& row : rows) keep_alive_for_views(row, keeper);
}

// A capsule that owns a new, empty sequence: storage swapped into it lives as
// long as the capsule.
template <class T>
pybind11::capsule storage_keeper() {
    auto owned = std::make_unique<std::vector<T>>();
    pybind11::capsule keeper(owned.get(), [](void* p) { delete static_cast<std::vector<T>*>(p); });
    owned.release();
    return keeper;
}

// Replaces the stored records (or lists of records) by `replacement`. Live
// views of the old records keep the old storage alive (it moves out whole,
// so their addresses hold); with no view left it is freed at once. Later
// reads view the new records. Should Python fail to take the keeper, the
// old storage leaks rather than leaving a view dangling.
template <class T>
void replace_keeping_views(std::vector<T>& stored, std::vector<T> replacement) {
    const pybind11::capsule keeper = storage_keeper<T>();
    std::vector<T>& kept = *keeper.get_pointer<std::vector<T>>();
    kept.swap(stored);
    stored = std::move(replacement);
    try {
        keep_alive_for_views(kept, keeper);
    } catch (...) {
        keeper.inc_ref();
        throw;
    }
}

// Dense arrays (matrices, 3-vectors) of a stored sequence read as read-only
// NumPy views. NumPy views cannot be found from their storage, so the views
// of one sequence share one base object: a list that holds the owner and,
// once the sequence is replaced while views of it live, the old storage.
// This table finds the current base of each viewed sequence; an entry lives
// as long as its base.
namespace array_views {

inline std::unordered_map<const void*, PyObject*>& current_bases() {
    static std::unordered_map<const void*, PyObject*> bases;
    return bases;
}

struct BaseEntry {
    const void* storage;
    PyObject* base;
};

// The base of the live views of `storage`, made (holding `owner`) when none lives.
inline pybind11::list base_of(const void* storage, pybind11::handle owner) {
    auto& bases = current_bases();
    const auto it = bases.find(storage);
    if (it != bases.end()) return pybind11::reinterpret_borrow<pybind11::list>(it->second);
    pybind11::list base;
    base.append(owner);
    auto entry = std::make_unique<BaseEntry>(BaseEntry{storage, base.ptr()});
    // Dies with the base and forgets it, unless a newer base took its place.
    base.append(pybind11::capsule(entry.get(), [](void* p) {
        const std::unique_ptr<BaseEntry> dying(static_cast<BaseEntry*>(p));
        auto& table = current_bases();
        const auto found = table.find(dying->storage);
        if (found != table.end() && found->second == dying->base) table.erase(found);
    }));
    entry.release();
    bases.emplace(storage, base.ptr());
    return base;
}

}  // namespace array_views

// A new list of read-only NumPy views of the stored arrays; they keep `owner`
// alive, and the arrays they show stay valid after the sequence is replaced.
template <class T>
pybind11::list list_of_array_views(const std::vector<T>& items, pybind11::handle owner) {
    pybind11::list views(items.size());
    if (items.empty()) return views;
    const pybind11::list base = array_views::base_of(&items, owner);
    for (std::size_t i = 0; i < items.size(); ++i) {
        views[i] = pybind11::cast(items[i], pybind11::return_value_policy::reference_internal, base);
    }
    return views;
}

// Replaces a sequence read by list_of_array_views. When views of it live,
// its storage moves whole into their base (their arrays stay valid) and
// later reads make a new base.
template <class T>
void replace_keeping_array_views(std::vector<T>& stored, std::vector<T> replacement) {
    auto& bases = array_views::current_bases();
    const auto it = bases.find(&stored);
    if (it != bases.end()) {
        const pybind11::capsule keeper = storage_keeper<T>();
        pybind11::reinterpret_borrow<pybind11::list>(it->second).append(keeper);
        keeper.get_pointer<std::vector<T>>()->swap(stored);
        bases.erase(it);
    }
    stored = std::move(replacement);
}

}  // namespace korvane::python
