/*
 * Carries out one UPnP action: Call wraps the arguments in a SOAP envelope, posts it to the
 * control URL of the service and passes the status and body to ReadAnswer. That flattens the XML
 * into a map of names to texts, or turns it into an error. A refusal by the device carries a Fault
 * as its detail, which callers use to tell it from transport failures.
 */
#include "upnp/Soap.h"

#include <fmt/core.h>

#include "base/Text.h"
#include "base/Xml.h"
#include "upnp/Client.h"

namespace tovrel::upnp {

namespace {

// Values are escaped, but names go in as they are and have to be valid element names. The order of
// the arguments is kept.
std::string Envelope(const Service& service, const std::string& action, const std::vector<Argument>& arguments) {
    std::string elements;
    for (const Argument& argument : arguments) {
        elements += fmt::format("<{0}>{1}</{0}>", argument.name, xml::Escape(argument.value));
    }
    return fmt::format(R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
                       R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">)"
                       R"(<s:Body><u:{0} xmlns:u="{1}">{2}</u:{0}></s:Body></s:Envelope>)",
                       action, xml::Escape(service.type), elements);
}

bool IsWrapper(std::string_view name) {
    return name == "Envelope" || name == "Body" || name == "Fault" || name == "detail" || name == "UPnPError" ||
           name.ends_with("Response");
}

// Descends through wrappers only and takes everything else as a value, without looking at its
// children. Envelope, Body and GetVolumeResponse around a CurrentVolume of 20 leave just
// CurrentVolume = "20". Of two elements with the same name the later one wins.
void CollectValues(const xml::Element& element, Values& values) {
    if (!IsWrapper(element.name)) {
        values[element.name] = element.text;
        return;
    }
    for (const xml::Element& child : element.children) {
        CollectValues(child, values);
    }
}

}  // namespace

std::string FaultText(const Fault& fault) {
    return fmt::format("speaker {}: {} (UPnP {})", fault.action, fault.description, fault.code);
}

Result<Values> Call(const Context& context, Client& client, const Service& service, const std::string& action,
                    const std::vector<Argument>& arguments) {
    // Fails before anything is sent.
    if (service.control.empty()) {
        return Fail("speaker does not provide this service");
    }
    const http::Headers headers{{"Content-Type", R"(text/xml; charset="utf-8")"},
                                {"SOAPAction", fmt::format(R"("{}#{}")", service.type, action)}};
    const auto answer = client.Post(context, service.control, headers, Envelope(service, action, arguments));
    if (!answer) {
        return Fail(answer.error().Wrap(fmt::format("speaker {} connection failed: ", action)));
    }
    return ReadAnswer(action, answer->status, answer->body);
}

Result<Values> ReadAnswer(const std::string& action, int status, std::string_view body) {
    if (body.size() > kDocumentLimit) {
        return Fail("speaker response too large");
    }
    Values values;
    // An answer without any markup is judged by its status alone.
    if (Contains(body, "<")) {
        const auto root = xml::Parse(body);
        if (!root) {
            return Fail(root.error().Wrap("invalid speaker response: "));
        }
        CollectValues(*root, values);
    }
    // This comes before the status check because SOAP faults arrive with HTTP 500. Judged by
    // status first, the code would be lost and IsSeekRefusal could not recognise it.
    if (const auto code = values.find("errorCode"); code != values.end() && !code->second.empty()) {
        const Fault fault{action, code->second, values["errorDescription"]};
        return Fail(Error::WithDetail(FaultText(fault), fault));
    }
    // A 200 with an empty body gets past this and yields an empty map.
    if (status != 200) {
        return Fail(fmt::format("speaker {} HTTP {}", action, status));
    }
    return values;
}

}  // namespace tovrel::upnp
