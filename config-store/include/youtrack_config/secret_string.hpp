#pragma once
// A text that holds a secret (the API token).
//
// The bytes live in a buffer of our own, sized exactly once per value, so that no
// reallocation leaves a stale copy behind; the buffer is wiped (in a way the compiler keeps) when
// the value is destroyed or replaced. There is deliberately no stream operator: printing a
// secret has to go through `expose()` in plain sight.
#include <cstddef>
#include <string>
#include <string_view>

namespace youtrack_config {

class SecretString {
public:
    SecretString() noexcept = default;
    explicit SecretString(std::string_view text);
    explicit SecretString(const char* text) : SecretString(std::string_view(text)) {}
    // Takes the text and wipes the caller's string afterwards.
    explicit SecretString(std::string&& text);
    SecretString(const SecretString& other);
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(const SecretString& other);
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString();

    std::string_view expose() const noexcept { return {data_ ? data_ : "", size_}; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }

    friend bool operator==(const SecretString& a, const SecretString& b) noexcept {
        return a.expose() == b.expose();
    }

private:
    void assign(std::string_view text);
    void wipe() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Wipes a string's whole buffer (up to its capacity) and empties it.
void wipe_string(std::string& text) noexcept;

}  // namespace youtrack_config
