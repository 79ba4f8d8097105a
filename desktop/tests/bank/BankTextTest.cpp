#include "bank/CommandBodies.h"
#include "bank/Crypto.h"
#include "bank/ProviderClient.h"
#include "bank/Records.h"
#include "bank/Text.h"
#include "bank/Url.h"

#include "FakeProvider.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

using namespace vn::bank;

namespace {

std::int64_t at(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t hh = 0, std::int64_t mm = 0, std::int64_t ss = 0)
{
    return daysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

}

TEST(BankText, FormatsUtcTimestamps)
{
    EXPECT_EQ(formatUtcTimestamp(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(formatUtcTimestamp(951782400), "2000-02-29T00:00:00.000Z");
    EXPECT_EQ(formatUtcTimestamp(at(2025, 12, 31, 23, 59, 59)), "2025-12-31T23:59:59.000Z");
    EXPECT_EQ(formatUtcTimestamp(at(12345, 1, 2, 3, 4, 5)), "12345-01-02T03:04:05.000Z");
}

struct ExpiryCase {
    std::optional<std::string> text;
    std::int64_t expiresAt; // first second at which it counts as expired; -1: always expired
};

class ConsentExpiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(ConsentExpiry, EndsAtTheStatedInstant)
{
    const auto& c = GetParam();
    if (c.expiresAt < 0) {
        EXPECT_TRUE(isConsentExpired(c.text, 0));
        return;
    }
    EXPECT_FALSE(isConsentExpired(c.text, c.expiresAt - 1)) << c.text.value_or("<none>");
    EXPECT_TRUE(isConsentExpired(c.text, c.expiresAt)) << c.text.value_or("<none>");
}

INSTANTIATE_TEST_SUITE_P(Texts, ConsentExpiry,
    ::testing::Values(ExpiryCase { "2025-01-31", at(2025, 1, 31) },
        ExpiryCase { " 2025-01-31\n", at(2025, 1, 31) },
        ExpiryCase { "2025-01-31T10:00:00+01:00", at(2025, 1, 31, 9) },
        ExpiryCase { "2025-01-31T10:00:00-0230", at(2025, 1, 31, 12, 30) },
        ExpiryCase { "2025-01-31T10:00:00.123456Z", at(2025, 1, 31, 10) },
        ExpiryCase { "2025-01-31T10:00:00", at(2025, 1, 31, 10) },
        ExpiryCase { "2025-02-31", at(2025, 3, 3) },
        ExpiryCase { std::nullopt, -1 }, ExpiryCase { "", -1 }, ExpiryCase { "31.01.2025", -1 }, ExpiryCase { "2025-1-31", -1 },
        ExpiryCase { "2025-01-31T10:00:00 CET", -1 }, ExpiryCase { "2025-13-01", -1 }, ExpiryCase { "2025-01-31T10", -1 }));

TEST(BankText, ShiftsIsoDates)
{
    EXPECT_EQ(shiftIsoDate("2024-03-31", 1), "2024-04-01");
    EXPECT_EQ(shiftIsoDate("2024-03-01", -1), "2024-02-29");
    EXPECT_EQ(shiftIsoDate("2023-12-31", 1), "2024-01-01");
    EXPECT_EQ(shiftIsoDate("2024-+3-01", 0), "2024-03-01");
    EXPECT_EQ(shiftIsoDate("yesterday", 1), "yesterday");
    EXPECT_EQ(shiftIsoDate("2024-03", 1), "2024-03");
    EXPECT_EQ(shiftIsoDate("2024-03-01-01", 1), "2024-03-01-01");
}

TEST(BankText, ParsesAmountTexts)
{
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        { "12", 1200 }, { "12.5", 1250 }, { "-0.07", -7 }, { " 3.10 ", 310 }, { "999999999999.99", 99999999999999 },
        { "1,50", std::nullopt }, { "+3", std::nullopt }, { "1.234", std::nullopt }, { "1.5.0", std::nullopt }, { "", std::nullopt },
        { "-", std::nullopt }, { ".5", std::nullopt }, { "1.", std::nullopt }, { "1e3", std::nullopt }, { "1000000000000", std::nullopt },
    };
    for (const auto& [text, cents] : cases)
        EXPECT_EQ(parseAmountCents(text), cents) << text;
}

TEST(BankText, MasksAppIdsAndEncodesIds)
{
    EXPECT_EQ(maskAppId(""), std::nullopt);
    EXPECT_EQ(maskAppId("abcdefghij"), "abcdefghij");
    EXPECT_EQ(maskAppId("abcdefghijk"), "abcdefgh\xE2\x80\xA6hijk");
    EXPECT_EQ(percentEncode("a-Z_0.~ /?&=%\xC3\xBC"), "a-Z_0.~%20%2F%3F%26%3D%25%C3%BC");
    EXPECT_EQ(formDecode("a+b%20c%2"), "a b c%2");
}

TEST(BankText, AcceptsOnlySafeRedirectAddresses)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        { "http://127.0.0.1:4341/callback", true }, { "http://localhost/cb", true }, { "HTTP://LOCALHOST:9/x", true },
        { "https://example.com/anything", true }, { "https://localhost:4341/callback", true },
        { "http://192.168.1.5/callback", false }, { "http://[::1]:4341/callback", false }, { "ftp://localhost/x", false },
        { "http://localhost.evil.com/", false }, { "not a url", false }, { "", false }, { "https://", false },
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedRedirectUrl(url), allowed) << url;
}

TEST(BankText, ReadsTheListenerPort)
{
    // The piece after the second ":" up to its "/", read as an unsigned 16-bit number.
    const std::vector<std::pair<std::string, std::uint16_t>> cases = {
        { "http://127.0.0.1:4399/callback", 4399 }, { "http://localhost:+8080/x", 8080 }, { "http://localhost/callback", 4341 },
        { "http://localhost:99999/callback", 4341 }, { "http://localhost:abc/", 4341 }, { "http://127.0.0.1:000080/cb", 80 },
        { "http://127.0.0.1:65535", 65535 }, { "http://127.0.0.1:65536/", 4341 }, { "http://127.0.0.1:/cb", 4341 },
    };
    for (const auto& [url, port] : cases)
        EXPECT_EQ(callbackPort(url), port) << url;
}

TEST(BankText, QueryParametersUseTheLastOccurrence)
{
    auto pairs = parseQuery("state=one&code=a%2Bb&state=two&flag");
    EXPECT_EQ(lastQueryValue(pairs, "state"), "two");
    EXPECT_EQ(lastQueryValue(pairs, "code"), "a+b");
    EXPECT_EQ(lastQueryValue(pairs, "flag"), "");
    EXPECT_EQ(lastQueryValue(pairs, "error"), std::nullopt);
}

TEST(BankRecords, WritesKeysInOrderAndReadsByTheRules)
{
    VaultData vault;
    vault.appId = "app";
    StoredSession session { "s1", std::nullopt, { { "uid1", "hash1", "Giro", "1234", "EUR", "checking" } }, "2025-01-01T00:00:00.000Z", false };
    vault.sessions["c1"] = session;
    EXPECT_EQ(serializeVault(vault),
        R"({"app_id":"app","redirect_url":"https://localhost:4341/callback","private_key_pem":"","sessions":{"c1":{"sessionId":"s1","validUntil":null,)"
        R"("accounts":[{"uid":"uid1","providerAccountId":"hash1","name":"Giro","ibanLast4":"1234","currency":"EUR","kind":"checking"}],)"
        R"("createdAt":"2025-01-01T00:00:00.000Z","revokePending":false}}})");
    auto back = parseVault(serializeVault(vault));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), vault);

    auto noRevokeFlag = parseVault(R"({"app_id":"","redirect_url":"","private_key_pem":"","sessions":{"c":{"sessionId":"s","accounts":[],"createdAt":"x"}}})");
    ASSERT_TRUE(noRevokeFlag.ok());
    EXPECT_FALSE(noRevokeFlag.value().sessions.at("c").revokePending);
    EXPECT_EQ(noRevokeFlag.value().sessions.at("c").validUntil, std::nullopt);
    EXPECT_TRUE(parseVault(R"({"app_id":"","redirect_url":"","private_key_pem":""})").ok());

    auto noCreatedAt = parseVault(R"({"app_id":"","redirect_url":"","private_key_pem":"","sessions":{"c":{"sessionId":"s","accounts":[]}}})");
    ASSERT_FALSE(noCreatedAt.ok());
    EXPECT_NE(noCreatedAt.error().find("createdAt"), std::string::npos);
    EXPECT_FALSE(parseVault(R"({"app_id":1,"redirect_url":"","private_key_pem":""})").ok());
    EXPECT_FALSE(parseVault("not json").ok());

    auto view = accountView(session.accounts[0]);
    EXPECT_FALSE(view.contains("uid"));
    EXPECT_EQ(view.dump(), R"({"providerAccountId":"hash1","name":"Giro","ibanLast4":"1234","currency":"EUR","kind":"checking"})");
}

TEST(BankRecords, RevokedOrExpiredSessionsAreUnusable)
{
    StoredSession session;
    session.validUntil = "2999-01-01";
    EXPECT_EQ(checkSessionUsable(session), std::nullopt);
    session.revokePending = true;
    EXPECT_EQ(checkSessionUsable(session), "revoked");
    session.revokePending = false;
    session.validUntil = "2000-01-01";
    EXPECT_EQ(checkSessionUsable(session), "expired");
    session.validUntil.reset();
    EXPECT_EQ(checkSessionUsable(session), "expired");
}

TEST(BankProviderClient, MapsFailuresToCodesAndSessionGone)
{
    struct Case {
        long status;
        const char* body;
        const char* code;
        bool sessionGone;
    };
    const std::vector<Case> cases = {
        { 401, R"({"error":"EXPIRED_SESSION"})", "expired", true }, { 400, R"({"code":"CLOSED_SESSION"})", "revoked", true },
        { 404, R"({"error":"SESSION_DOES_NOT_EXIST"})", "not-found", true }, { 429, "null", "rate-limited", false },
        { 500, "null", "unavailable", false }, { 400, R"({"error":"REVOKED_SESSION"})", "revoked", true },
        { 429, R"({"error":"CONSENT_EXPIRED"})", "expired", false }, { 404, R"({"error":"ACCOUNT_CLOSED"})", "revoked", false },
        { 404, R"({"error":"closed_session"})", "not-found", false }, { 400, R"({"error":7,"code":"EXPIRED_SESSION"})", "expired", true },
        { 400, R"({"error":"WRONG","code":"EXPIRED_SESSION"})", "unavailable", false },
    };
    for (const auto& c : cases) {
        ProviderError error = mapProviderFailure(c.status, nlohmann::json::parse(c.body));
        EXPECT_EQ(error.code, c.code) << c.status << " " << c.body;
        EXPECT_EQ(error.sessionGone, c.sessionGone) << c.status << " " << c.body;
    }
}

TEST(BankProviderClient, SignsTokensWithTheStatedHeaderAndClaims)
{
    auto keys = vn::testing::makeRsaKeyPair();
    ProviderSettings settings;
    std::int64_t before = nowSeconds();
    auto token = signProviderToken("app-1234", "\n  " + keys.privatePkcs1 + "\n\n", settings);
    std::int64_t after = nowSeconds();
    ASSERT_TRUE(token.ok()) << token.error();
    EXPECT_EQ(token.value().find('='), std::string::npos);
    auto firstDot = token.value().find('.');
    auto secondDot = token.value().find('.', firstDot + 1);
    ASSERT_NE(secondDot, std::string::npos);
    EXPECT_EQ(base64UrlDecode(token.value().substr(0, firstDot)), R"({"typ":"JWT","alg":"RS256","kid":"app-1234"})");
    auto claims = base64UrlDecode(token.value().substr(firstDot + 1, secondDot - firstDot - 1));
    ASSERT_TRUE(claims);
    bool matches = false;
    for (std::int64_t now = before; now <= after; ++now)
        matches = matches
            || *claims == R"({"iss":"enablebanking.com","aud":"api.enablebanking.com","iat":)" + std::to_string(now) + R"(,"exp":)" + std::to_string(now + 3600) + "}";
    EXPECT_TRUE(matches) << *claims;

    // RSASSA-PKCS1-v1_5 with SHA-256 over header.claims, checked with the public key.
    std::string signingInput = token.value().substr(0, secondDot);
    auto signature = base64UrlDecode(token.value().substr(secondDot + 1));
    ASSERT_TRUE(signature);
    BIO* bio = BIO_new_mem_buf(keys.publicPem.data(), static_cast<int>(keys.publicPem.size()));
    EVP_PKEY* publicKey = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(publicKey, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    EXPECT_EQ(EVP_DigestVerifyInit(ctx, &keyContext, EVP_sha256(), nullptr, publicKey), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING), 1);
    EXPECT_EQ(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                  reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()),
        1);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(publicKey);

    // Only RSA private keys in PKCS#8 or PKCS#1 PEM; every other text gets the German message.
    const std::string refused = "Die gewählte Datei ist kein gültiger RSA-Privatschlüssel (.pem).";
    for (const std::string& text : { vn::testing::makeEcPrivateKeyPem(), keys.publicPem, std::string("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
             std::string(), std::string("not a key") }) {
        EXPECT_FALSE(checkRsaPrivateKey(text).ok()) << text.substr(0, 40);
        auto refusedToken = signProviderToken("app-1234", text, settings);
        ASSERT_FALSE(refusedToken.ok());
        EXPECT_EQ(refusedToken.error(), refused);
    }
    EXPECT_TRUE(checkRsaPrivateKey("  " + keys.privatePkcs8 + "  ").ok());
}
