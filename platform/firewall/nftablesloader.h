#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct nft_ctx;

namespace corvel {

// Hands one nft batch (JSON) to the kernel through libnftables; the kernel
// applies a batch whole or not at all.
class NftablesLoader
{
public:
    virtual ~NftablesLoader() = default;
    // Empty on success, else nft's error text.
    virtual QString run(const QByteArray &json) = 0;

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

    QString run(const QByteArray &json) override;

private:
    nft_ctx *m_context = nullptr;
};

} // namespace corvel
