#pragma once
// Objects whose C++ value was never constructed (made with T.__new__(T),
// __init__ never run) raise TypeError "<module>.<Class> object is not
// initialised (__init__ was not called)" wherever they are used, for every
// class of the module.

#include "korvane/params.hpp"

#include <pybind11/pybind11.h>

namespace korvane::python {

// Raises that TypeError when the instance `object` holds a value that was
// never constructed.
void require_initialised(pybind11::handle object);

// Arms the check for every class registered so far under the module `m`
// (its submodules included); the module body calls it after the last
// registration.
void refuse_uninitialised_objects(pybind11::module_& m);

}  // namespace korvane::python

namespace pybind11::detail {

// A material model taken by shared ownership is checked before the binding
// library looks at its holder; values taken by reference are refused by the
// check that refuse_uninitialised_objects arms.
template <>
class type_caster<korvane::MaterialModel>
    : public copyable_holder_caster<korvane::materials::DispersiveMaterial, korvane::MaterialModel> {
public:
    bool load(handle src, bool convert) {
        if (isinstance<korvane::materials::DispersiveMaterial>(src)) korvane::python::require_initialised(src);
        return copyable_holder_caster::load(src, convert);
    }
};

}  // namespace pybind11::detail
