#include "persist/lzw8.h"

std::unique_ptr<uint8_t[]> NLzw8Encoder::Encode(const uint8_t*, uint32_t, uint32_t& packedLength)
{
    packedLength = 0;
    return nullptr;
}
