/*
 * Runs JSON batches through one libnftables context that lives as long as the loader. The
 * constructor sets that context to JSON and to buffered output and errors, and run depends on
 * both.
 */
#include "platform/firewall/nftablesloader.h"

#include <nftables/libnftables.h>

#include <cerrno>

namespace corvel {

std::unique_ptr<NftablesLoader> NftablesLoader::system()
{
    return std::make_unique<LibNftablesLoader>();
}

LibNftablesLoader::LibNftablesLoader() : m_context(nft_ctx_new(NFT_CTX_DEFAULT))
{
    if (!m_context)
        return;
    // JSON output also makes the library read its input as JSON.
    nft_ctx_output_set_flags(m_context, NFT_CTX_OUTPUT_JSON);
    nft_ctx_buffer_output(m_context);
    nft_ctx_buffer_error(m_context);
}

LibNftablesLoader::~LibNftablesLoader()
{
    if (m_context)
        nft_ctx_free(m_context);
}

platform::Status LibNftablesLoader::run(const QByteArray &json)
{
    // A constructor cannot return a Status, so a context that could not be made is reported here,
    // on each run.
    if (!m_context)
        return platform::Failure::system("nft_ctx_new", ENOMEM);
    const int result = nft_run_cmd_from_buffer(m_context, json.constData());
    if (result == 0)
        return {};
    const QByteArray error = QByteArray(nft_ctx_get_error_buffer(m_context)).trimmed();
    return platform::Failure::refused("nft_run_cmd_from_buffer",
                                      error.isEmpty() ? "nft refused the batch" : error.toStdString());
}

} // namespace corvel
