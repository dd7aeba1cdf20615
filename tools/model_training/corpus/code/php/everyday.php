$names = array('ada', 'grace');

$ages = array('ada' => 36, 'grace' => 45);

$list = [1, 2, 3];

echo $name;

echo "Total: $total\n";

echo count($items);

<?php

$count = 0;

function greet($name) {
    return "Hello, " . $name;
}

foreach ($names as $name) {
    echo $name . "\n";
}

$this->name = $name;

return $this->db->query($sql);

include 'header.php';

$user = $_POST['user'] ?? '';

if (isset($_GET['id'])) {

print_r($data);

var_dump($result);

$json = json_encode($data);

namespace App\Http\Controllers;

use Illuminate\Http\Request;

public function index()
{

$total = array_sum($values);

$upper = strtoupper($name);

header('Location: /login.php');
