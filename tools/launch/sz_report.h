// What sz's messages say about a transfer, and the line the caller sees before it: pure
// functions over text, so the rules are tested without a transfer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The line before a transfer: "Sending 3 files, 120 KB, start your ZMODEM download".
std::string TransferAnnouncement(size_t files, uintmax_t bytes);

// Which of `paths` (in the order sz was given them) reached the receiver, from what `sz -v`
// wrote to its standard error: a file went when sz began it ("Sending: NAME"), the receiver
// did not skip it ("sz: skipped: PATH"), and sz went on to a later file or ended successfully.
std::vector<bool> FilesSent(std::string_view messages, const std::vector<std::string>& paths,
                            bool szSucceeded);
