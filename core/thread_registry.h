// The registry of library threads as the monitors use it.
#pragma once
#include "core/tmonitor.h"

// A node for the calling thread, from the free list or new.
monitor_node* take_monitor_node();
void return_monitor_node(monitor_node* node);

// Sleeps on the node's wait block until its state is not 0, its thread is
// interrupted or timeout_ms passed (negative: no limit, which ends after
// 4294967295 ms like a notification).
void wait_for_notification(monitor_node* node, int64_t timeout_ms);
// Sleeps on the node's wait block until its state is 2.
void wait_for_grant(monitor_node* node);
// Takes and clears the interrupted flag of the node's thread.
bool take_interrupted(monitor_node* node);
// Sets the node's state and its wait block's event, under the block's lock.
void signal_node(monitor_node* node, int32_t state);
// Wait blocks kept for reuse on the free lists, each holding an event: the
// handles the registry keeps once threads have come and gone; for checks.
int pooled_wait_blocks();
