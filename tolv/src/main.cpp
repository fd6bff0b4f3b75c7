#include <cstdio>

#include "tolv/build_info.hpp"

int main() {
    std::printf("tolv %s\n", tolv::build_info::version_banner);
    return 0;
}
