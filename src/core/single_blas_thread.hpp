#pragma once
// OpenBLAS on the caller's thread. The library runs sequential work through
// it (the MUMPS factorisation, the dense products of a scan), where its own
// threads only cost time; they stay idle while a guard is alive.

#include <cblas.h>

namespace korvane::detail {

// One BLAS thread while alive; the caller's count comes back afterwards.
class SingleBlasThread {
public:
    SingleBlasThread() : saved_(openblas_get_num_threads()) { openblas_set_num_threads(1); }
    ~SingleBlasThread() { openblas_set_num_threads(saved_); }
    SingleBlasThread(const SingleBlasThread&) = delete;
    SingleBlasThread& operator=(const SingleBlasThread&) = delete;

private:
    int saved_;
};

}  // namespace korvane::detail
