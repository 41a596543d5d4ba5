/*
 * Tests the making and checking of stored password verifiers. A verifier is one text of four parts
 * split by "$": scheme, iteration count, salt in hex and hash in hex. Making one draws a new salt,
 * and checking takes salt and count from the text itself, so verifiers of different cost can be
 * used side by side. A text that does not parse is a plain mismatch, whereas asking for too little
 * work when making one throws.
 */
#include "server/PasswordVerifier.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/Md5.h"

namespace kiv {
namespace {

TEST(PasswordVerifier, HasItsDocumentedFormAndNeverHoldsTheSecret) {
    const std::string digest = md5Hex("demo1234");
    const std::string verifier = makePasswordVerifier(digest);
    // Built from the default iteration count, so a change of that constant does not break the
    // test. rfind with position 0 matches only at the start of the text.
    const std::string prefix = "pbkdf2-sha256$" + std::to_string(kPbkdf2Iterations) + "$";
    ASSERT_EQ(verifier.rfind(prefix, 0), 0u) << verifier;
    const std::string rest = verifier.substr(prefix.size());
    const std::size_t dollar = rest.find('$');
    EXPECT_EQ(dollar, 32u);                    // 16 salt bytes
    EXPECT_EQ(rest.size() - dollar - 1, 64u);  // 32 hash bytes
    EXPECT_EQ(verifier.find(digest), std::string::npos);
}

TEST(PasswordVerifier, ChecksTheRightSecretOnlyAndSaltsEachVerifier) {
    const std::string first = makePasswordVerifier("8888");
    const std::string second = makePasswordVerifier("8888");
    EXPECT_NE(first, second);
    EXPECT_TRUE(checkPasswordVerifier(first, "8888"));
    EXPECT_TRUE(checkPasswordVerifier(second, "8888"));
    EXPECT_FALSE(checkPasswordVerifier(first, "8889"));
    EXPECT_FALSE(checkPasswordVerifier(first, ""));
}

// A verifier made with less work says so and checks the same; work out of bounds is refused.
TEST(PasswordVerifier, CarriesTheWorkItWasMadeWith) {
    const std::string light = makePasswordVerifier("8888", kMinPbkdf2Iterations);
    EXPECT_EQ(light.rfind("pbkdf2-sha256$1000$", 0), 0u) << light;
    EXPECT_TRUE(checkPasswordVerifier(light, "8888"));
    EXPECT_FALSE(checkPasswordVerifier(light, "8889"));
    // The lowest count allowed is 1000, as the prefix above shows, so 999 must throw.
    EXPECT_THROW(makePasswordVerifier("8888", kMinPbkdf2Iterations - 1), std::invalid_argument);
}

// RFC 7914's PBKDF2-HMAC-SHA256 test vector: "password", salt "salt", 4096 iterations.
TEST(PasswordVerifier, AcceptsAVerifierBuiltFromAPublishedTestVector) {
    const std::string verifier =
        "pbkdf2-sha256$4096$73616c74$"
        "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a";
    EXPECT_TRUE(checkPasswordVerifier(verifier, "password"));
    EXPECT_FALSE(checkPasswordVerifier(verifier, "Password"));
}

TEST(PasswordVerifier, MalformedVerifiersMatchNothing) {
    // This hash is the right one for "password" with the salt and count used below, so a refusal
    // can come only from the part that each entry spoils.
    const std::string hash = "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a";
    // The entries cover a wrong scheme, a short hash, a salt that is empty, not hex or of odd
    // length, a count of zero, too large or negative, a missing hash and a trailing separator.
    for (const std::string& verifier : {
             std::string(),
             std::string("password"),
             "pbkdf2-sha1$4096$73616c74$" + hash,
             "pbkdf2-sha256$4096$73616c74$" + hash.substr(2),
             "pbkdf2-sha256$4096$$" + hash,
             "pbkdf2-sha256$4096$7361XX74$" + hash,
             "pbkdf2-sha256$4096$736$" + hash,
             "pbkdf2-sha256$0$73616c74$" + hash,
             "pbkdf2-sha256$999999999$73616c74$" + hash,
             "pbkdf2-sha256$-4096$73616c74$" + hash,
             std::string("pbkdf2-sha256$4096$73616c74"),
             "pbkdf2-sha256$4096$73616c74$" + hash + "$",
         })
        EXPECT_FALSE(checkPasswordVerifier(verifier, "password")) << verifier;
}

// The texts are empty, one digit short (31), one too long (33), in upper case, and of the right
// length but with a "g".
TEST(PasswordVerifier, RecognisesOnlyLowerCaseMd5HexDigests) {
    EXPECT_TRUE(isPasswordDigest(md5Hex("x")));
    for (std::string_view text :
         {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
          "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdeg"})
        EXPECT_FALSE(isPasswordDigest(text)) << text;
}

}  // namespace
}  // namespace kiv
