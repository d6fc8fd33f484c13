<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Skelnaro</name>
    <message>
        <source>开始发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>屏幕 </source>
        <translation>Screen </translation>
    </message>
    <message>
        <source>停止发送</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>显示主窗口</source>
        <translation>Show main window</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>正在发送</source>
        <translation>sending</translation>
    </message>
</context>
<context>
    <name>SkelnaroClass</name>
    <message>
        <source>Skelnaro</source>
        <translation>Skelnaro</translation>
    </message>
    <message>
        <source>Ostrevane NDI 发送端</source>
        <translation>Ostrevane NDI Sender</translation>
    </message>
    <message>
        <source>选择屏幕：</source>
        <translation>Screen:</translation>
    </message>
    <message>
        <source>屏幕1</source>
        <translation>Screen 1</translation>
    </message>
    <message>
        <source>声音 ：   </source>
        <translation>Sound:   </translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>当前帧率：</source>
        <translation>Frame rate:</translation>
    </message>
    <message>
        <source>帧/秒</source>
        <translation>fps</translation>
    </message>
    <message>
        <source>开始发送</source>
        <translation>Send</translation>
    </message>
</context>
</TS>
