#pragma once

// The name that marks this program's single running copy and its hotkey.
inline constexpr char SingleInstanceName[] = "6F1C2A9E-3B47-4D8A-9E21-7C5B0D3F8A64";
