#pragma once
// Registers the makers of the compose screen's attachment features with the screen factory.
void corvanaRegisterComposeAttachScreens();
