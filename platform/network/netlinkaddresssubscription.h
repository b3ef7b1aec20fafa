#pragma once

#include "platform/faults/result.h"
#include "platform/network/routetable.h"

#include <memory>
#include <thread>

namespace corvel {

namespace platform {
class NetlinkListener;
}

// IPv4 address notifications of the calling thread's network namespace,
// read on a thread of their own from a netlink listener of the kernel's
// address group.
class NetlinkAddressSubscription : public AddressChangeSubscription
{
public:
    static platform::Result<std::unique_ptr<NetlinkAddressSubscription>> start(AddressChangeCallback callback);
    ~NetlinkAddressSubscription() override;

private:
    NetlinkAddressSubscription(std::unique_ptr<platform::NetlinkListener> listener, int wake,
                               AddressChangeCallback callback);
    void run();

    std::unique_ptr<platform::NetlinkListener> m_listener;
    int m_wake;
    AddressChangeCallback m_callback;
    std::thread m_thread;
};

} // namespace corvel
