#include "persist/lzw8.h"

std::unique_ptr<uint8_t[]> NLzw8Decoder::Decode(const uint8_t*, uint32_t, uint32_t& plainLength)
{
    plainLength = 0;
    return nullptr;
}
