import { describe, expect, it } from "vitest";
import { describeTurnError } from "./turnErrors";

describe("describeTurnError", () => {
  it.each([
    ["opencode: status 401: {\"error\":\"bad key\"}", "opencode-go", "OpenCode Go rejected your API key (401).", true],
    ["claude: status 403: forbidden", "claude", "Claude rejected your API key (403).", true],
    ["no API key for deepseek: secret not found", "opencode-go", "No API key is stored for DeepSeek.", true],
    ["deepseek: status 429: slow down", "deepseek", "DeepSeek is limiting requests (429). Wait a moment, then retry.", false],
    ["opencode: status 503: down", "opencode-zen", "OpenCode Zen had a problem on its side (503). Try again shortly.", false],
    ["opencode: status 404: no such model", "opencode-go", "OpenCode Go refused the request (404).", false],
    ["claude: request: Could not resolve host", "claude", "Claude could not be reached. Check the connection.", false],
    ["the answer was not saved: database or disk is full", "claude", "The answer arrived but could not be saved to history. The disk is full: free some space, then retry.", false],
    ["the answer was not saved: attempt to write a readonly database", "claude", "The answer arrived but could not be saved to history.", false],
    ["unknown provider: x", undefined, "The answer failed.", false],
    ["unknown provider: x", "claude", "The answer from Claude failed.", false],
  ])("%j from %s reads %j", (text, provider, summary, keyProblem) => {
    expect(describeTurnError(text, provider)).toMatchObject({ summary, keyProblem });
  });

  // An added provider's errors start with its label, and it is named by it.
  const added = (id: string) => (id === "custom:00ff00ff00ff00ff" ? "Local box" : id);
  it.each([
    ["Local box: status 401: {\"error\":\"bad key\"}", "Local box rejected your API key (401).", true],
    ["Local box: status 500: upstream overloaded", "Local box had a problem on its side (500). Try again shortly.", false],
    ["Local box: request: GET http://127.0.0.1:1/v1/models: Couldn't connect", "Local box could not be reached. Check the connection.", false],
    ["no API key for custom:00ff00ff00ff00ff: keychain: no key", "No API key is stored for Local box.", true],
    ["Other box: status 500: not this one's", "The answer from Local box failed.", false],
    ["read body: request cancelled", "The answer from Local box failed.", false],
  ])("%j from an added provider reads %j", (text, summary, keyProblem) => {
    expect(describeTurnError(text, "custom:00ff00ff00ff00ff", added)).toMatchObject({ summary, keyProblem });
  });

  it("names the provider whose key is missing, for the settings to open on", () => {
    expect(describeTurnError("no API key for claude", "opencode-go").provider).toBe("claude");
    expect(describeTurnError("opencode: status 401: x", "opencode-zen").provider).toBe("opencode-zen");
  });
});
