#pragma once
// The message of an exception a call is expected to throw.

#include <string>

namespace korvane::testing_support {

// what() of the Exception that call() throws, "no exception" when it
// returns; an exception of another type propagates and fails the test.
template <class Exception, class Call>
std::string message_of(Call&& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace korvane::testing_support
