// The host and its compile worker's messages: what is sent is what is read,
// and a payload cut short or run long is refused rather than half read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compile_service/protocol.h"

namespace {

using stand_in::compile_service::CompileOutput;
using stand_in::compile_service::CompileRequest;

CompileRequest Request() {
    CompileRequest request;
    request.working_directory = "/home/author/shader";
    request.path = "main.fx";
    request.entry = "ps_main";
    request.profile = "ps_3_0";
    request.flags = 0x8400;
    request.defines = {{"QUALITY", "2"}, {"F(x)", "(x * 2)"}};
    return request;
}

CompileOutput Output() {
    CompileOutput output;
    output.ok = true;
    output.blob = {0x33535846, 7, 0, 1};
    output.messages = "main.fx(3,1): warning: unused\n";
    output.inputs = {{"main.fx", "#include \"common.h\"\n"}, {"common.h", std::string("a\0b", 3)}};
    output.worker_microseconds = 812;
    return output;
}

TEST(CompileProtocolTest, WhatIsSentIsWhatIsRead) {
    CompileRequest request;
    ASSERT_TRUE(stand_in::compile_service::DecodeRequest(
        stand_in::compile_service::EncodeRequest(Request()), &request));
    EXPECT_TRUE(stand_in::compile_service::SameRequest(request, Request()));

    // Every field the answer has is in its encoding, so equal encodings are equal answers.
    const std::vector<uint8_t> sent = stand_in::compile_service::EncodeResponse(Output());
    CompileOutput output;
    ASSERT_TRUE(stand_in::compile_service::DecodeResponse(sent, &output));
    EXPECT_EQ(stand_in::compile_service::EncodeResponse(output), sent);
    EXPECT_EQ(output.inputs.size(), 2u);
    EXPECT_EQ(output.inputs[1].text, std::string("a\0b", 3));
}

TEST(CompileProtocolTest, APayloadCutShortOrRunLongIsRefused) {
    const std::vector<uint8_t> request = stand_in::compile_service::EncodeRequest(Request());
    const std::vector<uint8_t> response = stand_in::compile_service::EncodeResponse(Output());
    for (size_t size = 0; size < request.size(); ++size) {
        CompileRequest decoded;
        EXPECT_FALSE(stand_in::compile_service::DecodeRequest(
            {request.begin(), request.begin() + static_cast<std::ptrdiff_t>(size)}, &decoded))
            << size;
    }
    for (size_t size = 0; size < response.size(); ++size) {
        CompileOutput decoded;
        EXPECT_FALSE(stand_in::compile_service::DecodeResponse(
            {response.begin(), response.begin() + static_cast<std::ptrdiff_t>(size)}, &decoded))
            << size;
    }
    std::vector<uint8_t> longer = response;
    longer.push_back(0);
    CompileOutput decoded;
    EXPECT_FALSE(stand_in::compile_service::DecodeResponse(longer, &decoded));
    // A count of a billion files in a short payload.
    std::vector<uint8_t> counted = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCA, 0x9A, 0x3B};
    EXPECT_FALSE(stand_in::compile_service::DecodeResponse(counted, &decoded));
}

}  // namespace
