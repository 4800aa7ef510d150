/*
 * Words the message for a refused request, trying a spent rate limit first, then the service's own
 * text, then one for the status, and last the caller's fallback.
 */
#include "net/QMBRServiceError.h"

#include "model/QMBRExtended.h"

std::string QMBRServiceError::userText(int32_t status, const std::optional<QMBRServiceError>& said, int32_t rateLimit,
                                       const std::optional<kit::Date>& rateLimitReset, const std::string& fallback) {
    if (status == 429 || (said && said->rateLimited())) {
        std::string text = "Your account has exceeded the rate limit.";
        if (rateLimit > 0)
            text += " Users can only access this resource " + std::to_string(rateLimit) + " times per interval.";
        if (rateLimitReset)
            text += " This will expire in " + QMBRExtended::descriptionWithRateLimitRemaining(*rateLimitReset) + ".";
        return text;
    }
    // Decided apart from the text, so code 89 with "Token expired." and status 403 gives "Token
    // expired. Sign in to this account again." The fallback returns earlier and never gets this
    // advice.
    const bool signIn = (said && said->needsSignIn()) || status == 401;
    std::string text;
    if (said && !said->message.empty()) text = said->message;
    else if (status == 401) text = "Twitter did not accept this account's sign-in.";
    else if (status == 503) text = "Twitter is over capacity, please try again shortly";
    else return fallback;
    if (signIn) text += " Sign in to this account again.";
    return text;
}
