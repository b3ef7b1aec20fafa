#pragma once

#include <QByteArray>

#include <memory>

#include "platform/faults/result.h"

struct nft_ctx;

namespace corvel {

// Hands one nft batch (JSON) to the kernel through libnftables; the kernel
// applies a batch whole or not at all.
class NftablesLoader
{
public:
    virtual ~NftablesLoader() = default;
    // A refused batch fails with nft's own words.
    virtual platform::Status run(const QByteArray &json) = 0;

    // The machine's: libnftables in the calling process's network namespace.
    static std::unique_ptr<NftablesLoader> system();
};

class LibNftablesLoader : public NftablesLoader
{
public:
    LibNftablesLoader();
    ~LibNftablesLoader() override;
    LibNftablesLoader(const LibNftablesLoader &) = delete;
    LibNftablesLoader &operator=(const LibNftablesLoader &) = delete;

    platform::Status run(const QByteArray &json) override;

private:
    nft_ctx *m_context = nullptr;
};

} // namespace corvel
