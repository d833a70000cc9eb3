// The write-bytes sink that rendered templates go to.
// Implementations: the HTML page sender and sub-folder list (they forward to the HTTP response),
// StringOutputStream (collects into a string) and CountingOutputStream (only counts).
// A sink that gathers into memory may open the free part of its buffer as a window, which Put fills
// without a call; what does not fit goes to Write as before.
// A sink belongs to whoever writes into it; none of these sinks is locked, one thread writes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Vuxo {

class OutputStream {
public:
    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    virtual ~OutputStream() = default;

    // Writes `length` bytes; never called with a terminating NUL. A length of 0 is allowed.
    virtual void Write(const char* data, std::size_t length) = 0;

    // The same bytes as Write, into the open window while they fit: a page writes a few bytes at a time,
    // thousands of times over.
    void Put(const char* data, std::size_t length) {
        if (length != 0 && length <= static_cast<std::size_t>(windowEnd_ - windowNext_)) {
            std::memcpy(windowNext_, data, length);
            windowNext_ += length;
            return;
        }
        Write(data, length);
    }

protected:
    // Put writes from `next` up to `end` (both null: no window, every byte goes to Write).
    void OpenWindow(char* next, char* end) {
        windowNext_ = next;
        windowEnd_ = end;
    }
    // Where Put will write next; what lies before it since OpenWindow was written.
    char* WindowNext() const { return windowNext_; }

private:
    char* windowNext_ = nullptr;
    char* windowEnd_ = nullptr;
};

// Appends everything written to a string.
class StringOutputStream : public OutputStream {
public:
    void Write(const char* data, std::size_t length) override { text_.append(data, length); }

    const std::string& Text() const { return text_; }
    std::string TakeText() { return std::move(text_); }
    void Clear() { text_.clear(); }

private:
    std::string text_;
};

// Counts the bytes and the calls written to it and keeps nothing.
class CountingOutputStream : public OutputStream {
public:
    void Write(const char*, std::size_t length) override {
        total_ += length;
        ++calls_;
    }

    std::uint64_t Total() const { return total_; }
    std::uint64_t Calls() const { return calls_; }

private:
    std::uint64_t total_ = 0;
    std::uint64_t calls_ = 0;
};

} // namespace Vuxo
