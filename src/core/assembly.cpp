#include "korvane/assembly.hpp"

#include <stdexcept>
#include <string>

namespace korvane {

namespace {

using Complex = std::complex<double>;

void check_node_positions(const BC& bc, std::size_t node_count) {
    for (const std::int32_t n : bc.dirichlet_nodes) {
        if (n < 0 || static_cast<std::size_t>(n) >= node_count) {
            throw std::out_of_range("Node position out of range: " + std::to_string(n));
        }
    }
}

}  // namespace

ScalarAssembly assemble_scalar_helmholtz(const Mesh& mesh, const ScalarHelmholtzParams&, const BC& bc) {
    check_node_positions(bc, mesh.nodes.size());
    const auto n = static_cast<Eigen::Index>(mesh.nodes.size());
    ScalarAssembly system;
    system.A.resize(n, n);
    system.A.setIdentity();
    system.b = VecC::Zero(n);
    // A PEC node keeps only its diagonal in its column and a zero source.
    for (const std::int32_t node : bc.dirichlet_nodes) {
        for (SpMatC::InnerIterator it(system.A, node); it; ++it) {
            it.valueRef() = it.row() == node ? Complex(1.0, 0.0) : Complex(0.0, 0.0);
        }
        system.b[node] = 0.0;
    }
    return system;
}

}  // namespace korvane
