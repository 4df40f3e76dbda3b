#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Context.h"
#include "upnp/Device.h"

namespace tovrel::upnp {

struct Argument {
    std::string name;
    std::string value;
};

/// The detail of the error of a call that the device understood and refused.
struct Fault {
    std::string action;
    std::string code;
    std::string description;
};

/// "speaker Seek: Action Failed (UPnP 501)"
std::string FaultText(const Fault& fault);

/// The texts of an answer, by the local names of their elements.
using Values = std::map<std::string, std::string>;

/// One SOAP 1.1 exchange with a service. Nothing is retried.
Result<Values> Call(const Context& context, Client& client, const Service& service, const std::string& action,
                    const std::vector<Argument>& arguments);
/// The values of the device's answer to `action`, or the fault that it reports, or an error for its HTTP status.
Result<Values> ReadAnswer(const std::string& action, int status, std::string_view body);

}  // namespace tovrel::upnp
