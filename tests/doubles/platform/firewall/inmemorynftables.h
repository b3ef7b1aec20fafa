#pragma once

#include <QList>
#include <QString>

#include "platform/firewall/nftablesloader.h"
#include "tests/doubles/platform/faults/failureschedule.h"
#include "tests/doubles/platform/firewall/nftablesruleset.h"

namespace corvel {

// The kernel's nftables held in memory, for the batches the kill switch
// sends: tables added and deleted, sets, chains and rules added, a table
// listed. A batch is taken whole or refused whole, with nft's kind of words
// (a deleted or listed table that does not exist, a command it does not
// know), and any batch can be made to be refused.
// - Its ruleset can be kept in a file, read at its start and rewritten after
//   every batch it takes, as the kernel keeps a table past the process: for
//   a test to judge the test build's service from outside the process.
class InMemoryNftables : public NftablesLoader
{
public:
    explicit InMemoryNftables(const QString &rulesetFile = {});

    platform::Status run(const QByteArray &json) override;

    // The next batch is refused, or every one until cleared.
    void refuseRun();
    void refuseEveryRun();
    void clearRefusals();
    int runCount() const { return m_runs; }

    const NftablesRuleset &ruleset() const { return m_ruleset; }
    Decision decide(const Packet &packet) const { return m_ruleset.decide(packet); }

private:
    QString m_file;
    NftablesRuleset m_ruleset;
    int m_runs = 0;
    platform::FailureSchedule m_refusals;
};

} // namespace corvel
