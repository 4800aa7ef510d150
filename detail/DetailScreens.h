#pragma once
// The screen kinds the tweet detail subsystem makes: "detail" (a tweet by record or by id),
// "share" (the share sheet of a tweet or a link), and the conversation and replies lists.
void corvanaRegisterDetailScreens();
// Registers "detail.preview", the detail as a press preview (cells/QMBRPreviewScreens.h); the
// detail screens above register it too.
void corvanaRegisterDetailPreviews();
