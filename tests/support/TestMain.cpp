#include <csignal>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // as in the app
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
