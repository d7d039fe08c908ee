// The binding library allocates raw storage for a value at its first use
// when no __init__ constructed one, and the library code would then read it
// as a constructed object. Every class of the module replaces that
// allocation with a hook that raises TypeError instead.
#include "opaque_types.hpp"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace py = pybind11;

namespace korvane::python {
namespace {

[[noreturn]] void raise_not_initialised(PyTypeObject* type) {
    throw py::type_error(std::string(type->tp_name) + " object is not initialised (__init__ was not called)");
}

// The hook of one class: it finds its class in the registry by its own
// address, so each class gets a hook of its own.
template <std::size_t Slot>
void* refuse_storage(std::size_t) {
    PyTypeObject* owner = nullptr;
    py::detail::with_internals([&](py::detail::internals& internals) {
        for (const auto& entry : internals.registered_types_cpp) {
            if (entry.second->operator_new == &refuse_storage<Slot>) owner = entry.second->type;
        }
    });
    if (!owner) throw py::type_error("object is not initialised (__init__ was not called)");
    raise_not_initialised(owner);
}

using StorageHook = void* (*)(std::size_t);

template <std::size_t... Slots>
constexpr std::array<StorageHook, sizeof...(Slots)> storage_hooks(std::index_sequence<Slots...>) {
    return {&refuse_storage<Slots>...};
}

// Far more hooks than the module has classes; running out fails the import.
constexpr auto kStorageHooks = storage_hooks(std::make_index_sequence<256>());

}  // namespace

void require_initialised(py::handle object) {
    auto* instance = reinterpret_cast<py::detail::instance*>(object.ptr());
    for (const py::detail::value_and_holder& value : py::detail::values_and_holders(instance)) {
        if (!value.value_ptr()) raise_not_initialised(value.type->type);
    }
}

void refuse_uninitialised_objects(py::module_& m) {
    const std::string prefix = m.attr("__name__").cast<std::string>() + ".";
    std::size_t next = 0;
    py::detail::with_internals([&](py::detail::internals& internals) {
        for (const auto& entry : internals.registered_types_cpp) {
            py::detail::type_info* info = entry.second;
            if (std::string_view(info->type->tp_name).rfind(prefix, 0) != 0) continue;
            if (next == kStorageHooks.size()) throw std::runtime_error("More classes than storage hooks");
            info->operator_new = kStorageHooks[next++];
        }
    });
}

}  // namespace korvane::python
