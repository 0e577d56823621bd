// The C++ library's throw points for the statically linked Windows program, without its
// reference-counted string machinery.
//
// Every std::string or std::vector that can grow calls std::__throw_length_error and its
// siblings. The library keeps them in one object that builds std::length_error and the
// other <stdexcept> types, which hold their message in the old reference-counted string;
// that string's object brings std::random_device and the rest of its code. The PE linker
// keeps every input's .eh_frame, and so every function of an object it pulls in: the whole
// chain would come along for errors the program reports by what() alone. Defining the
// throw points here keeps the library's object out. The errors still derive from
// std::exception and carry the library's message, with its numbers filled in; memory
// errors stay std::bad_alloc.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

namespace {

class LibraryError : public std::exception {
  public:
    // Fills in the %zu, %lu, %u and %s of the library's messages; anything else is copied.
    LibraryError(const char* format, std::va_list args) {
        std::size_t out = 0;
        const auto put = [&](char c) {
            if (out + 1 < sizeof m_text) {
                m_text[out++] = c;
            }
        };
        for (const char* p = format != nullptr ? format : "library error"; *p != '\0'; ++p) {
            if (*p != '%') {
                put(*p);
                continue;
            }
            const char* conversion = p + 1;
            const char width = *conversion == 'z' || *conversion == 'l' ? *conversion++ : ' ';
            if (*conversion == 'u') {
                unsigned long long value = width == 'z'   ? va_arg(args, std::size_t)
                                           : width == 'l' ? va_arg(args, unsigned long)
                                                          : va_arg(args, unsigned);
                char digits[24];
                int count = 0;
                do {
                    digits[count++] = static_cast<char>('0' + value % 10);
                    value /= 10;
                } while (value != 0);
                while (count > 0) {
                    put(digits[--count]);
                }
                p = conversion;
            } else if (*conversion == 's') {
                for (const char* s = va_arg(args, const char*); s != nullptr && *s != '\0'; ++s) {
                    put(*s);
                }
                p = conversion;
            } else if (*conversion == '%') {
                put('%');
                p = conversion;
            } else {
                put('%');
            }
        }
        m_text[out] = '\0';
    }

    const char* what() const noexcept override { return m_text; }

  private:
    char m_text[256];
};

[[noreturn]] void Throw(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    LibraryError error(format, args);
    va_end(args);
    throw error;
}

}  // namespace

namespace std {

void __throw_bad_alloc() {
    throw bad_alloc();
}
void __throw_bad_array_new_length() {
    throw bad_array_new_length();
}
void __throw_bad_cast() {
    throw bad_cast();
}
void __throw_bad_typeid() {
    throw bad_typeid();
}
void __throw_bad_exception() {
    throw bad_exception();
}
void __throw_logic_error(const char* what) {
    Throw("%s", what);
}
void __throw_domain_error(const char* what) {
    Throw("%s", what);
}
void __throw_invalid_argument(const char* what) {
    Throw("%s", what);
}
void __throw_length_error(const char* what) {
    Throw("%s", what);
}
void __throw_out_of_range(const char* what) {
    Throw("%s", what);
}
void __throw_out_of_range_fmt(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    LibraryError error(format, args);
    va_end(args);
    throw error;
}
void __throw_runtime_error(const char* what) {
    Throw("%s", what);
}
void __throw_range_error(const char* what) {
    Throw("%s", what);
}
void __throw_overflow_error(const char* what) {
    Throw("%s", what);
}
void __throw_underflow_error(const char* what) {
    Throw("%s", what);
}

}  // namespace std
