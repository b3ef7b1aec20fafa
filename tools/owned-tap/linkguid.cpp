/*
 * Derives a link's GUID from its name alone, so the same name gives the same GUID in every run
 * without anything being stored.
 */
#include "tools/owned-tap/linkguid.h"

#include "tools/owned-tap/sha1.h"

namespace corvel::ownedtap {

namespace {
// {5d0b8a63-8f2e-4c1a-9b7e-2a4f6c3d9e10}: the namespace of the link GUIDs.
constexpr GuidBytes linkGuidNamespace = {0x5d, 0x0b, 0x8a, 0x63, 0x8f, 0x2e, 0x4c, 0x1a,
                                        0x9b, 0x7e, 0x2a, 0x4f, 0x6c, 0x3d, 0x9e, 0x10};
} // namespace

GuidBytes guidForLinkName(std::string_view name)
{
    // The namespace bytes are hashed ahead of the name. Changing them would change every derived
    // GUID, and those in existing owner records would no longer match.
    std::string input(linkGuidNamespace.begin(), linkGuidNamespace.end());
    input.append(name);
    const auto digest = sha1(input);
    GuidBytes guid{};
    for (std::size_t i = 0; i < guid.size(); ++i)
        guid[i] = digest[i];
    // Overwrites the version and variant bits: 0xff becomes 0x5f here and 0xbf below.
    guid[6] = std::uint8_t((guid[6] & 0x0f) | 0x50);
    guid[8] = std::uint8_t((guid[8] & 0x3f) | 0x80);
    return guid;
}

std::string bracedGuidText(const GuidBytes &guid)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "{";
    for (std::size_t i = 0; i < guid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[guid[i] >> 4];
        text += digits[guid[i] & 15];
    }
    return text + "}";
}

} // namespace corvel::ownedtap
