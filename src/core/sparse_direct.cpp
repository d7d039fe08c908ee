// Sequential MUMPS behind the direct-solver interface.
//
// Settings: host takes part (PAR = 1), the fake communicator of the
// sequential build, assembled coordinate input (1-based, the lower triangle
// in the symmetric mode), automatic ordering (Debian's build picks SCOTCH), a
// 40 % workspace margin, null-pivot detection, no output. The factorisation
// runs on one BLAS thread: OpenBLAS threads only slow the sequential
// multifrontal kernels down.
#include "core/sparse_direct.hpp"

#include "core/single_blas_thread.hpp"

#include <dmumps_c.h>
#include <zmumps_c.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace korvane::detail {
namespace {

constexpr int kUseCommWorld = -987654;
constexpr int kJobInit = -1;
constexpr int kJobEnd = -2;
constexpr int kJobAnalyse = 1;
constexpr int kJobFactorise = 2;
constexpr int kJobSolve = 3;
constexpr int kAutomaticOrdering = 7;
constexpr int kWorkspaceMarginPercent = 40;
// A pivot below this fraction of the (scaled) matrix norm counts as null:
// rounding leaves the pivots of a true null space near 1e-16, while the
// smallest genuine pivots of assembled edge systems stay far above.
constexpr double kNullPivotThreshold = 1e-12;
constexpr int kRefinementSteps = 3;
// MUMPS error codes.
constexpr int kOutOfMemory = -13;
constexpr int kNumericallySingular = -10;
constexpr int kStructurallySingular = -6;

template <class Scalar>
struct Mumps;

template <>
struct Mumps<double> {
    using Struc = DMUMPS_STRUC_C;
    using Entry = double;
    static void call(Struc& s) { dmumps_c(&s); }
};

template <>
struct Mumps<std::complex<double>> {
    using Struc = ZMUMPS_STRUC_C;
    using Entry = mumps_double_complex;
    static void call(Struc& s) { zmumps_c(&s); }
};

static_assert(sizeof(mumps_double_complex) == sizeof(std::complex<double>), "complex layouts differ");

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Value of a "Name: value" line of a /proc or cgroup file, -1 when absent.
double read_field(const char* path, const std::string& name) {
    std::ifstream in(path);
    std::string key;
    double value = 0.0;
    while (in >> key >> value) {
        if (key == name) return value;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1.0;
}

double read_number(const char* path) {
    std::ifstream in(path);
    double value = -1.0;
    return in >> value ? value : -1.0;
}

// Memory the process can still take (MB): the kernel's available memory,
// capped by the cgroup's limit when one is set; infinite when unknown.
double free_memory_mb() {
    double mb = std::numeric_limits<double>::infinity();
    const double available_kb = read_field("/proc/meminfo", "MemAvailable:");
    if (available_kb >= 0.0) mb = available_kb / 1024.0;
    const double limit = read_number("/sys/fs/cgroup/memory.max");  // "max" reads as no number
    const double used = read_number("/sys/fs/cgroup/memory.current");
    if (limit > 0.0 && used >= 0.0) mb = std::min(mb, (limit - used) / (1024.0 * 1024.0));
    return mb;
}

std::filesystem::path make_temporary_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-ooc-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("Cannot create a folder for out-of-core factors");
    return pattern;
}

template <class Struc>
void check_phase(const Struc& s) {
    const int code = s.infog[0];
    if (code >= 0) return;
    if (code == kOutOfMemory || s.info[0] == kOutOfMemory) throw std::bad_alloc();
    if (code == kNumericallySingular || code == kStructurallySingular) {
        throw std::runtime_error("System matrix is singular");
    }
    throw std::runtime_error("Linear solve failed: MUMPS error " + std::to_string(code));
}

// Whether A equals its transpose, stored zeros counting as absent entries:
// every non-zero entry below the diagonal is matched by its mirror, one
// look-up per pair, and there are as many non-zero entries above as below,
// so none above is left without its mirror.
template <class Scalar>
bool equals_transpose(const Eigen::SparseMatrix<Scalar, Eigen::ColMajor, int>& A) {
    std::int64_t below = 0;
    std::int64_t above = 0;
    for (int col = 0; col < A.outerSize(); ++col) {
        for (typename Eigen::SparseMatrix<Scalar, Eigen::ColMajor, int>::InnerIterator it(A, col); it; ++it) {
            if (it.row() == col || it.value() == Scalar(0)) continue;
            if (it.row() < col) {
                ++above;
                continue;
            }
            if (it.value() != A.coeff(col, it.row())) return false;
            ++below;
        }
    }
    return below == above;
}

}  // namespace

template <class Scalar>
double relative_residual(const Eigen::SparseMatrix<Scalar, Eigen::ColMajor, int>& A,
                         const Eigen::Ref<const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>>& b,
                         const Eigen::Ref<const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>>& x) {
    const double norm_b = b.norm();
    if (norm_b == 0.0) return 0.0;
    return (b - A * x).norm() / norm_b;
}

template <class Scalar>
struct SparseDirectSolver<Scalar>::Backend {
    using Traits = Mumps<Scalar>;

    Backend(const Matrix& matrix, const DirectSolveOptions& opts) : A(matrix), options(opts) {}

    ~Backend() {
        if (initialised) {
            SingleBlasThread one_thread;
            mumps.job = kJobEnd;
            Traits::call(mumps);
        }
        std::error_code ignored;
        if (!ooc_folder.empty()) std::filesystem::remove_all(ooc_folder, ignored);
    }

    void run(int job) {
        SingleBlasThread one_thread;
        mumps.job = job;
        Traits::call(mumps);
        check_phase(mumps);
    }

    void initialise(bool symmetric) {
        mumps.par = 1;
        mumps.sym = symmetric ? 2 : 0;
        mumps.comm_fortran = kUseCommWorld;
        mumps.job = kJobInit;
        Traits::call(mumps);
        initialised = true;
        check_phase(mumps);
        // ICNTL(i) is icntl[i - 1]: no error, diagnostic or statistics output.
        mumps.icntl[0] = -1;
        mumps.icntl[1] = -1;
        mumps.icntl[2] = -1;
        mumps.icntl[3] = 0;
        mumps.icntl[6] = kAutomaticOrdering;
        mumps.icntl[13] = kWorkspaceMarginPercent;
        mumps.icntl[23] = 1;  // null-pivot detection
        mumps.cntl[2] = kNullPivotThreshold;
        if (options.workspace_limit_mb > 0) mumps.icntl[22] = options.workspace_limit_mb;
    }

    // Out of core when the in-core estimate of the analysis exceeds the budget.
    void choose_storage() {
        figures.in_core_estimate_mb = static_cast<double>(mumps.infog[16]);  // INFOG(17)
        const double budget = options.in_core_budget_mb < 0.0 ? free_memory_mb() : options.in_core_budget_mb;
        if (figures.in_core_estimate_mb <= budget) return;
        ooc_folder = make_temporary_folder();
        const std::string folder = ooc_folder.string();
        if (folder.size() >= sizeof(mumps.ooc_tmpdir)) throw std::runtime_error("Out-of-core folder path too long");
        std::strcpy(mumps.ooc_tmpdir, folder.c_str());
        mumps.icntl[21] = 1;  // ICNTL(22): factors out of core
        figures.out_of_core = true;
    }

    void factorise() {
        figures.symmetric = equals_transpose(A);
        // 1-based coordinates of the non-zero entries (the lower triangle
        // when symmetric): the zeroed PEC rows and columns drop out.
        std::vector<int> rows, cols;
        std::vector<Scalar> values;
        const auto reserve = static_cast<std::size_t>(figures.symmetric ? (A.nonZeros() + A.rows()) / 2 : A.nonZeros());
        rows.reserve(reserve);
        cols.reserve(reserve);
        values.reserve(reserve);
        for (int col = 0; col < A.outerSize(); ++col) {
            for (typename Matrix::InnerIterator it(A, col); it; ++it) {
                if (it.value() == Scalar(0) || (figures.symmetric && it.row() < col)) continue;
                rows.push_back(static_cast<int>(it.row()) + 1);
                cols.push_back(col + 1);
                values.push_back(it.value());
            }
        }
        if (values.empty()) throw std::runtime_error("System matrix is singular");
        initialise(figures.symmetric);
        mumps.n = static_cast<int>(A.rows());
        mumps.nnz = static_cast<MUMPS_INT8>(values.size());
        mumps.irn = rows.data();
        mumps.jcn = cols.data();
        mumps.a = reinterpret_cast<typename Traits::Entry*>(values.data());

        auto start = std::chrono::steady_clock::now();
        run(kJobAnalyse);
        figures.analysis_seconds = seconds_since(start);
        choose_storage();
        start = std::chrono::steady_clock::now();
        run(kJobFactorise);
        figures.factorisation_seconds = seconds_since(start);
        if (mumps.infog[27] > 0) throw std::runtime_error("System matrix is singular");  // INFOG(28) null pivots
        mumps.irn = mumps.jcn = nullptr;
        mumps.a = nullptr;
    }

    // Overwrites the columns of X (right-hand sides) with their solutions.
    void solve_in_place(Block& X) {
        mumps.nrhs = static_cast<int>(X.cols());
        mumps.lrhs = static_cast<int>(X.rows());
        mumps.rhs = reinterpret_cast<typename Traits::Entry*>(X.data());
        run(kJobSolve);
        mumps.rhs = nullptr;
    }

    const Matrix& A;
    DirectSolveOptions options;
    typename Traits::Struc mumps{};
    bool initialised = false;
    std::filesystem::path ooc_folder;
    FactorisationFigures figures;
};

template <class Scalar>
SparseDirectSolver<Scalar>::SparseDirectSolver(const Matrix& A, const DirectSolveOptions& options)
    : backend_(std::make_unique<Backend>(A, options)) {
    if (A.rows() != A.cols()) throw std::runtime_error("Matrix is not square");
    if (A.rows() > 0) backend_->factorise();
}

template <class Scalar>
SparseDirectSolver<Scalar>::~SparseDirectSolver() = default;

template <class Scalar>
typename SparseDirectSolver<Scalar>::Block SparseDirectSolver<Scalar>::solve(const Block& B) const {
    const Matrix& A = backend_->A;
    if (B.rows() != A.rows()) throw std::runtime_error("Matrix and right-hand side sizes do not match");
    Block X = Block::Zero(B.rows(), B.cols());
    // The non-zero columns, solved together; each later pass solves the
    // residuals of those still above the tolerance for their corrections.
    std::vector<Eigen::Index> open;
    for (Eigen::Index j = 0; j < B.cols(); ++j) {
        if (B.col(j).squaredNorm() != 0.0) open.push_back(j);
    }
    Block work(B.rows(), static_cast<Eigen::Index>(open.size()));
    for (std::size_t k = 0; k < open.size(); ++k) work.col(k) = B.col(open[k]);
    double worst = 0.0;
    for (int step = 0; step <= kRefinementSteps && !open.empty(); ++step) {
        backend_->solve_in_place(work);
        // Each correction goes into X; the residuals of the columns still
        // open move, in order, to the front of work for the next pass.
        std::size_t kept = 0;
        worst = 0.0;
        for (std::size_t k = 0; k < open.size(); ++k) {
            const Eigen::Index j = open[k];
            X.col(j) += work.col(k);
            work.col(kept) = B.col(j) - A * X.col(j);
            const double residual = work.col(kept).norm() / B.col(j).norm();
            if (residual <= backend_->options.tolerance) continue;
            open[kept++] = j;
            if (std::isnan(residual) || residual > worst) worst = residual;  // a NaN stays the worst
        }
        open.resize(kept);
        work.conservativeResize(Eigen::NoChange, static_cast<Eigen::Index>(kept));
    }
    if (!open.empty()) {
        std::ostringstream text;
        text << "Linear solve failed: residual " << worst;
        throw std::runtime_error(text.str());
    }
    return X;
}

template <class Scalar>
const FactorisationFigures& SparseDirectSolver<Scalar>::figures() const {
    return backend_->figures;
}

template class SparseDirectSolver<double>;
template class SparseDirectSolver<std::complex<double>>;
template double relative_residual<double>(const Eigen::SparseMatrix<double, Eigen::ColMajor, int>&,
                                          const Eigen::Ref<const Eigen::VectorXd>&,
                                          const Eigen::Ref<const Eigen::VectorXd>&);
template double relative_residual<std::complex<double>>(
    const Eigen::SparseMatrix<std::complex<double>, Eigen::ColMajor, int>&, const Eigen::Ref<const Eigen::VectorXcd>&,
    const Eigen::Ref<const Eigen::VectorXcd>&);

}  // namespace korvane::detail
