/*
 * Keeps secret text in a heap buffer of its own and wipes the buffer before freeing it, so copies
 * of a secret do not outlive their use. Assignment, move-assignment and destruction all drop a
 * buffer through wipe().
 */
#include "youtrack_config/secret_string.hpp"

#include <cstring>
#include <utility>

#include "youtrack_client/system_services.hpp"

namespace youtrack_config {

SecretString::SecretString(std::string_view text) { assign(text); }

// The caller's string is wiped after the copy, down to its whole capacity.
SecretString::SecretString(std::string&& text) {
    assign(text);
    wipe_string(text);
}

SecretString::SecretString(const SecretString& other) { assign(other.expose()); }

// Takes the buffer without copying and leaves the source empty, so its destructor has nothing to
// wipe.
SecretString::SecretString(SecretString&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// The copy is made before the move, so the old buffer is wiped only once the new one has been
// allocated.
SecretString& SecretString::operator=(const SecretString& other) {
    if (this != &other) {
        SecretString copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
    if (this != &other) {
        wipe();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecretString::~SecretString() { wipe(); }

void SecretString::assign(std::string_view text) {
    wipe();
    // Empty text leaves data_ null and size_ 0 instead of allocating.
    if (text.empty()) return;
    data_ = new char[text.size() + 1];
    std::memcpy(data_, text.data(), text.size());
    data_[text.size()] = '\0';
    size_ = text.size();
}

void SecretString::wipe() noexcept {
    if (data_) {
        // size_ + 1 also covers the terminating NUL written by assign.
        youtrack_client::system::secure_wipe(data_, size_ + 1);
        delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
}

void wipe_string(std::string& text) noexcept {
    // The whole capacity is wiped, since bytes from earlier, longer contents may still sit beyond
    // size().
    if (text.capacity() > 0) youtrack_client::system::secure_wipe(text.data(), text.capacity());
    text.clear();
}

}  // namespace youtrack_config
