#pragma once
// A sequence of bound records converted into copies for the library,
// together with the sequence it came from, so that results can be written
// back into the caller's objects position by position.

#include "opaque_types.hpp"

#include <utility>
#include <vector>

namespace korvane::python {

template <class T>
struct InPlace {
    std::vector<T> copies;
    pybind11::object source;

    // The caller's object at position i.
    T& original(std::size_t i) const {
        return pybind11::reinterpret_borrow<pybind11::sequence>(source)[i].template cast<T&>();
    }
};

}  // namespace korvane::python

namespace pybind11::detail {

// Converts exactly as a list of T does (same signature text), and keeps the
// source sequence; a consumed iterable is kept as its tuple.
template <class T>
struct type_caster<korvane::python::InPlace<T>> {
    using Records = std::vector<T>;
    PYBIND11_TYPE_CASTER(korvane::python::InPlace<T>, make_caster<Records>::name);

    bool load(handle src, bool convert) {
        if (!object_is_convertible_to_std_vector(src)) return false;
        object sequence_of_records;
        if (isinstance<sequence>(src)) {
            sequence_of_records = reinterpret_borrow<object>(src);
        } else if (convert) {
            sequence_of_records = tuple(reinterpret_borrow<iterable>(src));
        } else {
            return false;
        }
        make_caster<Records> records;
        if (!records.load(sequence_of_records, convert)) return false;
        value.copies = cast_op<Records&&>(std::move(records));
        value.source = std::move(sequence_of_records);
        return true;
    }
};

}  // namespace pybind11::detail
