// Where users report what they saw: printed in the run report and the usage text.
#pragma once

constexpr const char* kContactEmail = "ringtube-demos@example.org";
constexpr const char* kWebsite = "https://ringtube.example.org/";
