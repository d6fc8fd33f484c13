#pragma once
// The events of a prize draw's state machine. Transitions are found by the
// address of an event's name constant, so every poster and every state uses
// these declarations.

#include "core/statemachine.h"

DECLARE_SM_EVENT(LotteryStartEvent);
DECLARE_SM_EVENT(LotteryStopEvent);
DECLARE_SM_EVENT(LotteryUpEndEvent);
DECLARE_SM_EVENT(LotteryEndEvent);
// A list of layer 1 (current prize) or 2 (all prizes) to check against its
// layer's height. Payload 1: the layer changed size (check without repainting).
DECLARE_SM_EVENT(LotteryFinishOnceEvent);
DECLARE_SM_EVENT(LotteryFinishOnceEvent2);
DECLARE_SM_EVENT(LotteryResetEvent);
DECLARE_SM_EVENT(LotteryChangeAwardEvent);
