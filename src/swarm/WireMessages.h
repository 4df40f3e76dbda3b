#pragma once

#include <cstdint>
#include <string>

namespace tovrel::swarm {

/// Messages of the peer protocol that the engine's extensions send past the engine, appended to bytes to be sent.
enum class WireMessage : char {
    Interested = 2,
    NotInterested = 3,
    Request = 6,
    Reject = 16,
    Extended = 20,
};

inline void AppendNumber(std::string& messages, std::uint32_t number) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        messages.push_back(static_cast<char>(number >> shift));
    }
}

/// A message of nothing but its kind.
inline void AppendMessage(std::string& messages, WireMessage kind) {
    AppendNumber(messages, 1);
    messages.push_back(static_cast<char>(kind));
}

/// A REQUEST, or a REJECT of one.
inline void AppendBlockMessage(std::string& messages, WireMessage kind, int piece, int start, int length) {
    AppendNumber(messages, 13);
    messages.push_back(static_cast<char>(kind));
    AppendNumber(messages, piece);
    AppendNumber(messages, start);
    AppendNumber(messages, length);
}

/// A message of an extension, which `id` names as the peer numbered it in its extension handshake, with a number as
/// its body.
inline void AppendExtendedNumber(std::string& messages, int id, std::uint32_t number) {
    AppendNumber(messages, 6);
    messages.push_back(static_cast<char>(WireMessage::Extended));
    messages.push_back(static_cast<char>(id));
    AppendNumber(messages, number);
}

}  // namespace tovrel::swarm
