import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Composer } from "./Composer";

function renderComposer(disabled = false) {
  const onSend = vi.fn();
  const view = render(<Composer onSend={onSend} disabled={disabled} />);
  const field = screen.getByRole("textbox", { name: "Message" }) as HTMLTextAreaElement;
  return { onSend, field, send: screen.getByRole("button", { name: "Send" }), user: userEvent.setup(), ...view };
}

describe("Composer keys", () => {
  it.each([
    { keys: "{Enter}", sent: true },
    { keys: "{Control>}{Enter}{/Control}", sent: true },
    { keys: "{Control>}{Shift>}{Enter}{/Shift}{/Control}", sent: true },
    { keys: "{Meta>}{Enter}{/Meta}", sent: true },
    { keys: "{Meta>}{Shift>}{Enter}{/Shift}{/Meta}", sent: true },
    { keys: "{Alt>}{Enter}{/Alt}", sent: true },
    { keys: "{Shift>}{Enter}{/Shift}", sent: false },
  ])("$keys sends: $sent", async ({ keys, sent }) => {
    const { onSend, field, user } = renderComposer();
    await user.type(field, "  hello  ");
    await user.keyboard(keys);
    if (sent) {
      expect(onSend.mock.calls).toEqual([["hello"]]);
      expect(field.value).toBe("");
    } else {
      expect(onSend).not.toHaveBeenCalled();
      expect(field.value).toBe("  hello  \n");
    }
  });

  it("keeps Shift+Enter line breaks in what it sends", async () => {
    const { onSend, field, user } = renderComposer();
    await user.type(field, "one{Shift>}{Enter}{/Shift}two{Enter}");
    expect(onSend.mock.calls).toEqual([["one\ntwo"]]);
  });

  it("leaves Enter to an input method that is composing", () => {
    const { onSend, field } = renderComposer();
    fireEvent.change(field, { target: { value: "かな" } });
    fireEvent.keyDown(field, { key: "Enter", isComposing: true });
    expect(onSend).not.toHaveBeenCalled();
  });
});

describe("Composer sending", () => {
  it("sends nothing for blank text, and its button is enabled only for text", async () => {
    const { onSend, field, send, user } = renderComposer();
    expect(send).toHaveProperty("disabled", true);
    await user.type(field, "   {Enter}");
    expect(onSend).not.toHaveBeenCalled();
    expect(send).toHaveProperty("disabled", true);
    await user.type(field, "x");
    expect(send).toHaveProperty("disabled", false);
    await user.click(send);
    expect(onSend.mock.calls).toEqual([["x"]]);
  });

  it("while disabled takes no input and its button stays disabled", async () => {
    const { onSend, field, send, user, rerender } = renderComposer();
    await user.type(field, "draft");
    rerender(<Composer onSend={onSend} disabled />);
    expect(field).toHaveProperty("disabled", true);
    expect(send).toHaveProperty("disabled", true);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onSend).not.toHaveBeenCalled();
    expect(field.value).toBe("draft");
  });

  it("grows with its content up to 200 px and is one row high again after a send", async () => {
    const { field, user } = renderComposer();
    let contentHeight = 60;
    Object.defineProperty(field, "scrollHeight", { get: () => contentHeight });
    await user.type(field, "a");
    expect(field.style.height).toBe("60px");
    contentHeight = 260;
    await user.type(field, "b");
    expect(field.style.height).toBe("200px");
    await user.keyboard("{Enter}");
    expect(field.style.height).toBe("auto");
  });
});
