/*
 * Declares the verify command, whose run compares up-to-date copies with their sources byte for
 * byte and can repair them.
 */
#pragma once

#include "cli/Command.h"

namespace tavelin::cli {

// tavelin-cli verify
class VerifyCommand final : public Command {
  public:
    std::string name() const override { return "verify"; }
    std::string summary() const override;
    std::string usage() const override;
    int run(const std::vector<std::string>& args, Context& context) override;
};

} // namespace tavelin::cli
