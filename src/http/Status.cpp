#include "http/Status.h"

#include <ostream>  // Beast needs it, and does not include it

#include <boost/beast/http/status.hpp>

namespace tovrel::http {

std::string_view ReasonPhrase(int status) {
    namespace beast = boost::beast::http;
    const beast::status known = beast::int_to_status(static_cast<unsigned>(status));
    if (known == beast::status::unknown) {
        return {};
    }
    const auto phrase = beast::obsolete_reason(known);
    return {phrase.data(), phrase.size()};
}

}  // namespace tovrel::http
