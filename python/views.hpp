#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <typeinfo>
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

// Replaces the stored records by `replacement`. Live views of the old records
// keep the old storage alive (it moves out whole, so their addresses hold);
// with no view left it is freed at once. Later reads view the new records.
// Should Python fail to take the keeper, the old storage leaks rather than
// leaving a view dangling.
template <class T>
void replace_keeping_views(std::vector<T>& stored, std::vector<T> replacement) {
    auto old = std::make_unique<std::vector<T>>();
    pybind11::capsule keeper(old.get(), [](void* p) { delete static_cast<std::vector<T>*>(p); });
    std::vector<T>& kept = *old.release();
    kept.swap(stored);
    stored = std::move(replacement);
    const pybind11::detail::type_info* type = pybind11::detail::get_type_info(typeid(T));
    try {
        for (T& item : kept) {
            const pybind11::handle view = pybind11::detail::get_object_handle(&item, type);
            if (view) pybind11::detail::keep_alive_impl(view, keeper);
        }
    } catch (...) {
        keeper.inc_ref();
        throw;
    }
}

}  // namespace korvane::python
