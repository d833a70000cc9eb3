// Account records as mount.ini stores them ("name|scrambled password." and the rights letters): any
// element either gives a named account or nothing; what it gives is written back to an element that
// reads the same; any name and password, whatever their bytes, survive a write and a read; rights
// letters read back to the same set.
#include "service/accounts/AccountStore.h"
#include "service/accounts/AuthoritySet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckRoundTrip(const std::string& name, const std::string& password) {
    const std::string element = Vuxo::FormatUserEntry(name, password);
    Require(element.find_first_of("\r\n") == std::string::npos);
    std::string readName;
    std::string readPassword;
    Require(Vuxo::ParseUserEntry(element, readName, readPassword));
    Require(readName == name && readPassword == password);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string name;
    std::string password;
    if (Vuxo::ParseUserEntry(input, name, password)) {
        Require(!name.empty());
        CheckRoundTrip(name, password);
    } else {
        Require(name.empty() && password.empty());
    }
    // The input taken apart at its first NUL as a name and a password of their own.
    const size_t split = input.find('\0');
    if (split != std::string::npos && split > 0) {
        CheckRoundTrip(input.substr(0, split), input.substr(split + 1));
    }
    std::string scrambled = input;
    Vuxo::ScramblePassword(scrambled, name);
    Vuxo::ScramblePassword(scrambled, name);
    Require(scrambled == input);

    const Vuxo::AuthoritySet rights = Vuxo::ParseRights(input);
    const std::string letters = Vuxo::FormatRights(rights);
    Require(letters.size() <= 4 && letters.find_first_not_of("LDUA") == std::string::npos);
    Require(Vuxo::FormatRights(Vuxo::ParseRights(letters)) == letters);
    return 0;
}
