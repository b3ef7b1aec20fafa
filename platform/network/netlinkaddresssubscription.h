#pragma once

#include "platform/faults/result.h"
#include "platform/network/routetable.h"

#include <thread>

namespace corvel {

// IPv4 address notifications of the calling thread's network namespace,
// read on a thread of their own from a netlink socket that listens to the
// kernel's address group.
class NetlinkAddressSubscription : public AddressChangeSubscription
{
public:
    static platform::Result<std::unique_ptr<NetlinkAddressSubscription>> start(AddressChangeCallback callback);
    ~NetlinkAddressSubscription() override;

private:
    NetlinkAddressSubscription(int socket, int wake, AddressChangeCallback callback);
    void run();

    int m_socket;
    int m_wake;
    AddressChangeCallback m_callback;
    std::thread m_thread;
};

} // namespace corvel
