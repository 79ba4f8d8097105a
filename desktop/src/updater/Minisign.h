#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vn::updater {

// The public key of a minisign key pair: a two-line key file (an untrusted comment, then Base64 of
// "Ed" ‖ 8-byte key id ‖ 32-byte Ed25519 key), given here as Base64 of the whole file's text.
struct PublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

std::optional<PublicKey> decodePublicKey(std::string_view base64OfKeyFile);

// A minisign signature file (.minisig), given as Base64 of its text: untrusted comment; Base64 of
// algorithm ‖ key id ‖ 64-byte signature; trusted comment; Base64 of the global signature over
// signature ‖ trusted comment. Algorithm "ED" signs BLAKE2b-512 of the file, legacy "Ed" the file.
struct Signature {
    bool prehashed = true;
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;
    std::array<std::uint8_t, 64> globalSignature{};
};

// Nothing for text that is not Base64, not UTF-8, not laid out as above, or of another algorithm.
std::optional<Signature> decodeSignature(std::string_view base64OfSignatureFile);

// Checks bytes against a signature as they arrive, so that what is checked is exactly what was
// received: a prehashed signature hashes the bytes on the way; a legacy one keeps them.
class SignatureCheck {
public:
    // Nothing when the signature was made with another key (its key id differs).
    static std::optional<SignatureCheck> begin(const PublicKey& key, const Signature& signature);
    ~SignatureCheck();
    SignatureCheck(SignatureCheck&&) noexcept;
    SignatureCheck& operator=(SignatureCheck&&) noexcept;

    void update(std::string_view bytes);
    // True when the file signature and the global signature both verify.
    bool verify();

private:
    SignatureCheck() = default;
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vn::updater
