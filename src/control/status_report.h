#pragma once

// The report of -s: the banner, then the capacity of each criteria table.
void show_status();
