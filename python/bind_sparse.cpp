// Python face of the complex sparse matrix, the complex vector and the
// scalar assembly.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/assembly.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace py = pybind11;

namespace korvane::python {

namespace {

using Complex = std::complex<double>;

// Value stored at (row, col), 0 where nothing is stored; compressed or not.
Complex stored_coeff(const SpMatC& matrix, std::int32_t row, std::int32_t col) {
    // Only the column is checked; a row outside the matrix is simply not found by the search and
    // yields 0.
    if (col < 0 || col >= matrix.cols()) throw py::index_error("Column out of range: " + std::to_string(col));
    // Storage is column-major: outerIndexPtr()[col] is where this column's row indices start. In
    // compressed form the next column's start ends them; uncompressed, innerNonZeroPtr gives the
    // count of used slots, because spare slots may follow.
    const int* begin = matrix.innerIndexPtr() + matrix.outerIndexPtr()[col];
    const int* end = matrix.isCompressed() ? matrix.innerIndexPtr() + matrix.outerIndexPtr()[col + 1]
                                           : begin + matrix.innerNonZeroPtr()[col];
    // The binary search requires the row indices within the column to be sorted.
    const int* hit = std::lower_bound(begin, end, row);
    if (hit == end || *hit != row) return Complex(0.0, 0.0);
    // hit points into the shared index array, so its offset from the start is also the offset of
    // the value.
    return matrix.valuePtr()[hit - matrix.innerIndexPtr()];
}

py::array_t<Complex> dense_copy(const SpMatC& matrix) {
    // Builds a full dense copy and then copies it entry by entry into a new rows×cols array, so
    // the matrix is held densely twice; at 1000×1000 that is 16 MB each.
    const MatC dense = MatC(matrix);
    py::array_t<Complex> array({matrix.rows(), matrix.cols()});
    auto out = array.mutable_unchecked<2>();
    for (Eigen::Index i = 0; i < dense.rows(); ++i) {
        for (Eigen::Index j = 0; j < dense.cols(); ++j) out(i, j) = dense(i, j);
    }
    return array;
}

Complex entry(const VecC& vector, std::int32_t index) {
    const auto n = vector.size();
    Eigen::Index position = index;
    // Negative indices count from the end as in Python: with n = 5, −1 becomes 4, while −6 becomes
    // −1 and is rejected.
    if (position < 0) position += n;
    if (position < 0 || position >= n) throw py::index_error();
    return vector[position];
}

py::array_t<Complex> entries(const VecC& vector, const std::vector<std::int32_t>& indices) {
    py::array_t<Complex> array(static_cast<py::ssize_t>(indices.size()));
    Complex* out = array.mutable_data();
    for (const std::int32_t index : indices) {
        // Unlike the single-index form, negative indices are rejected here; the first index out of
        // range raises IndexError and the partly filled array is discarded.
        if (index < 0 || index >= vector.size()) throw py::index_error();
        *out++ = vector[index];
    }
    return array;
}

// Returns an independent copy, so later changes to the VecC do not show in it.
py::array_t<Complex> vector_copy(const VecC& vector) {
    py::array_t<Complex> array(vector.size());
    std::copy(vector.data(), vector.data() + vector.size(), array.mutable_data());
    return array;
}

}  // namespace

void register_sparse(py::module_& m) {
    py::class_<ScalarHelmholtzParams>(m, "ScalarHelmholtzParams", "Parameters for the scalar Helmholtz equation.")
        .def(py::init<>())
        .def_readwrite("k0", &ScalarHelmholtzParams::k0, "Wavenumber")
        .def_readwrite("eps_r", &ScalarHelmholtzParams::eps_r, "Relative permittivity");

    // No constructor is bound; matrices reach Python only from assembly results.
    py::class_<SpMatC>(m, "SpMatC", "Sparse matrix with complex coefficients.")
        .def_property_readonly("shape", [](const SpMatC& a) { return py::make_tuple(a.rows(), a.cols()); })
        .def("coeff", &stored_coeff)
        .def("to_dense", &dense_copy)
        .def("nnz", [](const SpMatC& a) { return a.nonZeros(); });

    // __getitem__ is overloaded: pybind11 tries the int form first, then the list-of-int form, in
    // registration order.
    py::class_<VecC>(m, "VecC", "Vector with complex coefficients.")
        .def("__len__", [](const VecC& v) { return v.size(); })
        .def("__getitem__", &entry)
        .def("__getitem__", &entries)
        .def("to_numpy", &vector_copy);

    // A and b are returned with reference_internal, so each view keeps the assembly object alive
    // rather than copying it.
    py::class_<ScalarAssembly>(m, "ScalarAssembly", "Assembled scalar system (A, b).")
        .def_property_readonly(
            "A", [](ScalarAssembly& s) -> SpMatC& { return s.A; }, py::return_value_policy::reference_internal,
            "System matrix A.")
        .def_property_readonly(
            "b", [](ScalarAssembly& s) -> VecC& { return s.b; }, py::return_value_policy::reference_internal,
            "RHS vector b.");

    m.def("assemble_scalar_helmholtz", &assemble_scalar_helmholtz, "Assembles the scalar Helmholtz system.",
          py::arg("mesh"), py::arg("params"), py::arg("bc"));
}

}  // namespace korvane::python
