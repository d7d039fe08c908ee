#pragma once

#include <pybind11/pybind11.h>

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

}  // namespace korvane::python
