// Bytes from a client of the server, in pieces whose sizes the first byte chooses.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "http/RequestParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    if (size == 0) {
        return 0;
    }
    // Gives 1 to 64: a first byte of 63 means 64, and 64 means 1 again. A piece of 0 would never
    // advance the loop below.
    const std::size_t piece = data[0] % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto parser = std::make_unique<http::RequestParser>(4096, 8192);
    std::string input;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        input.append(bytes.substr(at, piece));
        // One piece may finish several requests, so the parser is asked again until it needs more
        // bytes.
        while (true) {
            const auto state = parser->Consume(input);
            if (state == http::RequestParser::State::Incomplete) {
                break;
            }
            if (state != http::RequestParser::State::Complete) {
                return 0;
            }
            const bool keeps = parser->KeepsConnection();
            std::ignore = parser->TakeRequest();
            if (!keeps) {
                return 0;
            }
            // Each request gets a new parser, while `input` stays, so that bytes left in it begin
            // the next request.
            parser = std::make_unique<http::RequestParser>(4096, 8192);
        }
    }
    return 0;
}
